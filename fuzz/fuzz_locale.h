// The decimal separator the cells are spelled with, switched between the
// point and the comma (which the CSV must then quote).
#pragma once

namespace fuzzing {

void useDecimalComma(bool comma);

}  // namespace fuzzing
