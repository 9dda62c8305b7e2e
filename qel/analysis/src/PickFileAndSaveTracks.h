#pragma once

namespace qel::analysis {

class AnalysisState;

// Asks for a file with the save-as dialog and exports the state's tracks to
// it. A missing state or track table, and a file that could not be written,
// are reported to the user; nothing throws and the state is not changed.
void PickFileAndSaveTracks(const AnalysisState* state);

}  // namespace qel::analysis
