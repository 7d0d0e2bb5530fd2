; Phylomet's Windows installer (NSIS 3, Modern UI 2), built by scripts/windows/package.
; makensis gets these defines from the script:
;   VERSION        x.y.z from CMakeLists.txt
;   OUTFILE        the setup .exe to write
;   LICENSE_FILE   the GPL text with CRLF line ends
;   FILES_INSTALL  generated: SetOutPath/File lines for every file of the dist folder
;   FILES_REMOVE   generated: Delete lines for the same files
;   DIRS_REMOVE    generated: RMDir lines for their folders, deepest first
;   SIZE_KB        the installed size, for Add/Remove Programs
;   HAVE_GUIDE     defined when doc\user-guide.html is installed
; Only listed files are removed on uninstall; the user's data under %APPDATA%\Phylomet stays.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh

!define APP "Phylomet"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Phylomet"

Name "${APP}"
; "setup" in the name is the usual one for an installer that asks for elevation anyway.
!pragma warning disable 9000
OutFile "${OUTFILE}"
RequestExecutionLevel admin
BrandingText "${APP} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

!define MUI_ICON "${__FILEDIR__}\phylomet.ico"
!define MUI_UNICON "${__FILEDIR__}\phylomet.ico"
!define MUI_ABORTWARNING
; The welcome and finish pages' picture: the program's icon (made once with ImageMagick).
!define MUI_WELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${__FILEDIR__}\wizard.bmp"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the fallback; Windows' display language picks one of the two.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Phylomet"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Phylomet ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "GPL-3.0-or-later"

LangString GUIDE_LINK ${LANG_ENGLISH} "Phylomet User Guide"
LangString GUIDE_LINK ${LANG_SIMPCHINESE} "Phylomet 用户指南"
LangString NEED_X64 ${LANG_ENGLISH} "Phylomet needs 64-bit Windows."
LangString NEED_X64 ${LANG_SIMPCHINESE} "Phylomet 需要 64 位 Windows。"
LangString NEED_ADMIN ${LANG_ENGLISH} "Installing Phylomet for all users needs an administrator account."
LangString NEED_ADMIN ${LANG_SIMPCHINESE} "为所有用户安装 Phylomet 需要管理员账户。"
LangString OLD_UNINSTALL_FAILED ${LANG_ENGLISH} "The earlier Phylomet in $INSTDIR could not be removed. Close Phylomet and try again."
LangString OLD_UNINSTALL_FAILED ${LANG_SIMPCHINESE} "无法移除 $INSTDIR 中的旧版 Phylomet。请关闭 Phylomet 后重试。"

LangString un.FILES_IN_USE ${LANG_ENGLISH} "Some of Phylomet's files in $INSTDIR could not be removed. Close Phylomet and run the uninstaller again."
LangString un.FILES_IN_USE ${LANG_SIMPCHINESE} "$INSTDIR 中 Phylomet 的部分文件无法删除。请关闭 Phylomet 后再次运行卸载程序。"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(NEED_X64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(NEED_ADMIN)" /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  ; /D= on the command line wins; then the folder of an earlier installation; then Program Files.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINST_KEY}" "InstallLocation"
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\${APP}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Phylomet" SecMain
  SectionIn RO
  SetShellVarContext all
  SetRegView 64

  ; An earlier version's uninstaller removes its own file list first, so no stale DLL stays.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    DetailPrint "uninstall.exe /S _?=$INSTDIR"
    ClearErrors
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(OLD_UNINSTALL_FAILED)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}

  !include /CHARSET=UTF8 "${FILES_INSTALL}"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\phylomet.exe" "" "$INSTDIR\phylomet.exe" 0
!ifdef HAVE_GUIDE
  CreateShortcut "$SMPROGRAMS\$(GUIDE_LINK).lnk" "$INSTDIR\doc\user-guide.html"
!endif

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "Phylomet"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\phylomet.exe,0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64

  Delete "$SMPROGRAMS\${APP}.lnk"
  ; Both languages' names: the uninstaller may run in the other language.
  Delete "$SMPROGRAMS\Phylomet User Guide.lnk"
  Delete "$SMPROGRAMS\Phylomet 用户指南.lnk"

  ClearErrors
  !include /CHARSET=UTF8 "${FILES_REMOVE}"
  ${If} ${Errors}
    ; Keep the uninstaller and its registry entry so that a second try can finish the job.
    MessageBox MB_OK|MB_ICONSTOP "$(un.FILES_IN_USE)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  !include /CHARSET=UTF8 "${DIRS_REMOVE}"

  Delete "$INSTDIR\uninstall.exe"
  ; Not /r: a folder still holding files the user put there stays.
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
