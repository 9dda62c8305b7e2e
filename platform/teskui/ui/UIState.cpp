/*
 * Supplies font names and modifier keys; reading the keys can use up a queued entry, so a second
 * read may differ.
 */
#include "teskui/ui/UIState.h"

#include "teskui/testing/ScriptedUi.h"

namespace teskui::ui {

teskcore::utility::UTF16String GetFontName(int which) {
  return which == 1 ? u"Pennix Sans Bold" : u"Pennix Sans";
}

ModKeys GetCurrentModKeys() { return testing::ScriptedUi::Instance().TakeModKeys(); }

}  // namespace teskui::ui
