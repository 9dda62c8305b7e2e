// Connects the host to the drawing and interface libraries: the raster and
// recording suppliers behind "Analysis Host Suite" fn2 and "QX TESK Suite"
// fn0, a drawing handle per panel context behind "LF Effect Custom UI Suite"
// fn0, and the scripted user's answers behind lumora-host's dialog verbs.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/Driver.h"
#include "lumora/host/Host.h"
#include "pennix/PennixInterfaces.h"
#include "pennix/RecordingSurface.h"
#include "teskui/pennix/Pennix.h"
#include "teskui/ui/PointerEvent.h"

namespace lumora::driver {

class InterfaceLibraries {
 public:
  // Installs the supplier hook; the host keeps one reference per supplier
  // for as long as this object lives.
  explicit InterfaceLibraries(host::Host& host);
  ~InterfaceLibraries();
  InterfaceLibraries(const InterfaceLibraries&) = delete;
  InterfaceLibraries& operator=(const InterfaceLibraries&) = delete;

  // Click and drag events of the driver then carry a mouse event for
  // "QX Private Effect UI Suite" fn0, with the panel node.
  void Attach(Driver& driver);
  void* PanelNode() { return &panel_node_; }
  const teskui::ui::MouseEvent* CurrentMouseEvent() const { return mouse_.get(); }

  // The raster supplier from now on asks for layout 5 (the default) or 7.
  void UseRasterLayout5(bool layout5);

  // What the recording supplier's surfaces drew, panel drawing included.
  const std::shared_ptr<teskui::pennix::RecordingLog>& Recording() const { return log_; }

  // Panel contexts draw on a recording surface of this size.
  int panel_width = 1920;
  int panel_height = 1080;

  // While `picture` is set, the drawing handle of `context` draws on it
  // instead of the context's recording surface; null ends that.
  void DrawOn(LF_ContextH context, teskui::pennix::SurfaceInterface* picture);

  // The context menus shown since the last call, one line per item with its
  // id, and which item was chosen.
  std::vector<std::string> TakeMenusShown();

  // The modifier keys the interface library reports held
  // (teskui::ui::GetCurrentModKeys) until the next call.
  static void HoldModKeys(unsigned char keys);

  // Queues one scripted answer and describes it:
  //   menu ID | menu text TEXT | menu none
  //   confirm yes | confirm no
  //   savefile PATH | savefile cancel
  // Throws std::runtime_error for anything else.
  static std::string QueueAnswer(const std::string& verb, const std::string& args);

 private:
  host::Host& host_;
  std::shared_ptr<teskui::pennix::RecordingLog> log_;
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> raster_;
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> recording_;
  struct PanelDrawing {
    boost::intrusive_ptr<teskui::pennix::SurfaceInterface> surface;
    std::unique_ptr<teskui::pennix::Pennix> pennix;
    std::unique_ptr<teskui::pennix::Pennix> picture;  // while drawing a picture
  };
  std::map<LF_ContextH, PanelDrawing> panels_;
  size_t menus_shown_;  // of the interface library's record, before this
  int panel_node_ = 0;  // stands for the panel's interface node
  std::unique_ptr<teskui::ui::MouseEvent> mouse_;
};

}  // namespace lumora::driver
