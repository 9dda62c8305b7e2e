/*
 * Answers the host's drawing and interface hooks from objects held here, and plays the scripted
 * user for menus and dialogs. The constructor installs the two drawing hooks and Attach the two
 * event hooks; their callbacks capture this object, so the destructor clears all four. A panel
 * context gets its recording surface at the first request for a drawing handle, and DrawOn can put
 * a picture in its place for a while. Menus and queued answers live in the shared ScriptedUi
 * instance; this object keeps just a count of the menus already reported.
 */
#include "host/InterfaceLibraries.h"

#include <algorithm>
#include <stdexcept>

#include "pennix/Suppliers.h"
#include "teskcore/utility/TextConversion.h"
#include "teskui/testing/ScriptedUi.h"

namespace lumora::driver {

InterfaceLibraries::InterfaceLibraries(host::Host& host)
    : host_(host),
      log_(std::make_shared<teskui::pennix::RecordingLog>()),
      raster_(teskui::pennix::CreateRasterSupplier()),
      recording_(teskui::pennix::CreateRecordingSupplier(log_)),
      menus_shown_(teskui::testing::ScriptedUi::Instance().Menus().size()) {
  // A supplier crosses the C boundary as its SupplierInterface* in a void*.
  host_.hooks.drawing_supplier = [this](host::SupplierMode mode) -> void* {
    switch (mode) {
      case host::SupplierMode::kRaster: return raster_.get();
      case host::SupplierMode::kRecording: return recording_.get();
      case host::SupplierMode::kNone: return nullptr;
    }
    return nullptr;
  };
  // The drawing handle of a panel context: the recording supplier and a
  // surface of the context's own, kept until this object goes.
  host_.hooks.drawing_reference = [this](LF_ContextH context) -> void* {
    PanelDrawing& panel = panels_[context];
    // A picture set by DrawOn goes before the recording surface, which stays in the entry and is
    // handed out again once the picture is taken away.
    if (panel.picture) return panel.picture.get();
    if (!panel.pennix) {
      // The panel size is read here, once per context, so a later change reaches only contexts
      // without a surface. If none is made, pennix stays null and the next request tries again.
      panel.surface = recording_->CreateScratchSurface(panel_width, panel_height);
      if (!panel.surface) return nullptr;
      panel.pennix = std::make_unique<teskui::pennix::Pennix>(recording_.get(), panel.surface.get());
    }
    return panel.pennix.get();
  };
}

InterfaceLibraries::~InterfaceLibraries() {
  host_.hooks.drawing_supplier = nullptr;
  host_.hooks.drawing_reference = nullptr;
  host_.hooks.event_objects = nullptr;
  host_.hooks.ui_node = nullptr;
}

// The supplier hook reads raster_ at each call, so the host gets the new supplier from its next
// request on, while this object's reference to the old one ends here.
void InterfaceLibraries::UseRasterLayout5(bool layout5) { raster_ = teskui::pennix::CreateRasterSupplier(layout5); }

void InterfaceLibraries::DrawOn(LF_ContextH context, teskui::pennix::SurfaceInterface* picture) {
  PanelDrawing& panel = panels_[context];
  panel.picture = picture ? std::make_unique<teskui::pennix::Pennix>(raster_.get(), picture) : nullptr;
}

std::vector<std::string> InterfaceLibraries::TakeMenusShown() {
  const std::vector<teskui::testing::RecordedMenu> menus = teskui::testing::ScriptedUi::Instance().Menus();
  std::vector<std::string> lines;
  // Starts after the menus already reported: with 3 reported and 5 recorded, indices 3 and 4 are
  // listed. The min covers a record that has become shorter; then nothing is listed and the count
  // goes on from the new size.
  for (size_t m = std::min(menus_shown_, menus.size()); m < menus.size(); ++m) {
    for (const teskui::ui::OSMenuItem& item : menus[m].items) {
      if (item.separator) {
        lines.push_back("----");
        continue;
      }
      std::string line = std::to_string(item.id) + " \"" + teskcore::utility::UTF16to8(item.text) + "\"";
      if (!item.enabled) line += " (disabled)";
      // An answer of 0 stands for a menu closed without a choice, so an item with id 0 is not
      // marked as chosen.
      if (item.id == menus[m].answer && item.id != 0) line += " (chosen)";
      lines.push_back(line);
    }
    if (menus[m].answer == 0) lines.push_back("(closed without a choice)");
  }
  menus_shown_ = menus.size();
  return lines;
}

void InterfaceLibraries::HoldModKeys(unsigned char keys) {
  teskui::testing::ScriptedUi::Instance().HoldModKeys(teskui::ui::ModKeys{keys});
}

void InterfaceLibraries::Attach(Driver& driver) {
  driver.mouse_observer = [this](const MouseState& m) {
    // Replaces the previous event, so a pointer got from the event_objects hook or
    // CurrentMouseEvent holds only until the next observed mouse state.
    mouse_ = std::make_unique<teskui::ui::MouseEvent>(teskcore::geom::PointT<float>{m.x, m.y}, teskui::ui::ModKeys{m.mod_keys},
                                                      m.action, m.button, m.clicks);
  };
  host_.hooks.event_objects = [this](void** panel, void** mouse_event) {
    *panel = mouse_ ? PanelNode() : nullptr;
    *mouse_event = mouse_.get();
  };
  host_.hooks.ui_node = [this]() -> void* { return PanelNode(); };
}

std::string InterfaceLibraries::QueueAnswer(const std::string& verb, const std::string& args) {
  auto& ui = teskui::testing::ScriptedUi::Instance();
  const auto space = args.find(' ');
  const std::string first = args.substr(0, space);
  // Keeps inner spaces: "text Copy All" leaves "Copy All" as the item to look for.
  const std::string rest = space == std::string::npos ? "" : args.substr(space + 1);
  if (verb == "menu") {
    if (first == "none") {
      ui.QueueMenuNone();
      return "the next menu closes without a choice";
    }
    if (first == "text") {
      ui.QueueMenuChoiceByText(teskcore::utility::UTF8to16(rest));
      return "the next menu chooses \"" + rest + "\"";
    }
    size_t used = 0;
    const int id = std::stoi(first, &used);
    // stoi stops quietly at the first character it cannot use; comparing the count refuses "12x",
    // which would otherwise pass as 12.
    if (used != first.size()) throw std::runtime_error("menu ID | menu text TEXT | menu none");
    ui.QueueMenuChoice(id);
    return "the next menu chooses id " + first;
  }
  if (verb == "confirm") {
    if (first != "yes" && first != "no") throw std::runtime_error("confirm yes|no");
    ui.QueueConfirmation(first == "yes");
    return "the next confirmation answers " + first;
  }
  if (verb == "savefile") {
    if (args.empty()) throw std::runtime_error("savefile PATH | savefile cancel");
    if (args == "cancel") {
      ui.QueueSaveAsCancel();
      return "the next save-as dialog is cancelled";
    }
    // Takes the whole of args rather than its first word, so a path may contain spaces.
    ui.QueueSaveAsFile(teskcore::utility::UTF8to16(args));
    return "the next save-as dialog chooses " + args;
  }
  throw std::runtime_error("no scripted answer for \"" + verb + "\"");
}

}  // namespace lumora::driver
