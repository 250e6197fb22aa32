#pragma once
// The menu layer with the four-page instructions pager and the frame loop that finishes cache
// clearing.
//
// Cache clearing runs as a two-state machine over frames: idle ("Borrando Cache", count 0) and
// clearing. While clearing, every frame deletes the cached record and outcome files and the
// cached folders again and counts the frame: the screen reads "Cache Eliminada" from the 40th
// counted frame and closes at the 100th. The counts are frames, not seconds. The marker files
// "/QR" and "/WT", the product pictures, the videos and the settings store are never touched.
// A deletion that fails also under the "/private" retry is logged and the count goes on, so the
// screen always closes.
#include "app/shell/components_ui.h"

namespace app {

class MenuManager : public ComponentsUI {
 public:
  static constexpr int kClearedFrame = 40;
  static constexpr int kClosedFrame = 100;

  static constexpr const char* kInstructionTexts[] = {
      "Busca y escanea nuestros Logotipos Registrados",
      "Ve el contenido del Stand Virtual",
      "Deja de escanear el logotipo para ver el contenido y sus productos del Logotipo",
      "Interactua con el contenido digital que muestra el Logotipo",
  };

  void NextInstruction();
  void PrevInstruction();

 protected:
  void awake() override;
  void update() override;

 private:
  void clearingFrame();
  void deleteCachedFiles();
  void deleteCachedFolders();
  void showPage(int page);
  void showText(int page);
};

}  // namespace app
