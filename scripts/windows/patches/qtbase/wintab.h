/* Qt's Windows platform plugin includes <wintab.h>: this is Wine's LGPL header (from Debian's
   libwine-dev, copied beside it as wine_wintab.h) with the Wine macros it uses defined for
   mingw-w64. Qt loads the wide (W) Wintab entry points, so the W types are the plain names. */
#ifndef PHYLOMET_WINTAB_H
#define PHYLOMET_WINTAB_H

#include <windows.h>

#ifndef WINELIB_NAME_AW
#define WINELIB_NAME_AW(name) name##W
#endif
#ifndef DECL_WINELIB_TYPE_AW
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#ifndef API
#define API WINAPI
#endif

#include "wine_wintab.h"

#endif
