/*
 * Switches panels, header logo and image tracker through delayed routines. The public entry points
 * mostly just start a routine, which acts after its wait on the state it finds then. `sectionName`
 * links them: opening a section sets it, closing one clears it, `OpenVideo` overwrites it, and
 * `ReturnRoutine` reads it to choose what to restore.
 */
#include "app/shell/sections_edu_menu.h"

#include "app/ar/shown.h"
#include "ar/ar_engine.h"

namespace app {

void SectionsEduMenu::awake() {
  if (!ARRecognizeActivated) stopTracker();
  for (const ObjectRef* panel : {&tarvo, &mirel, &quenda})
    if (panel->get()) hide(*panel);
}

void SectionsEduMenu::startTracker() {
  if (ar::ArEngine* arEngine = ar::ArEngine::of(*this))
    if (ar::ImageTracker* tracker = arEngine->imageTracker()) tracker->start();
}

void SectionsEduMenu::stopTracker() {
  if (ar::ArEngine* arEngine = ar::ArEngine::of(*this))
    if (ar::ImageTracker* tracker = arEngine->imageTracker()) tracker->stop();
}

// --- sections ---

void SectionsEduMenu::OpenTarvo() {
  startSection(tarvoSection(), kOpen);
}
void SectionsEduMenu::OpenMirel() {
  startSection(mirelSection(), kOpen);
}
void SectionsEduMenu::OpenQuenda() {
  startSection(quendaSection(), kOpen);
}
void SectionsEduMenu::CloseTarvo() {
  startSection(tarvoSection(), kClose);
}
void SectionsEduMenu::CloseMirel() {
  startSection(mirelSection(), kClose);
}
void SectionsEduMenu::CloseQuenda() {
  startSection(quendaSection(), kClose);
}

void SectionsEduMenu::startSection(Section section, const char* action) {
  startRoutine(SectionRoutine(section, action), std::string(action) + section.name);
}

// `action` is copied into the routine, while the section's panel and logo are references to this
// component's fields, so after the wait they give the fields' current values.
engine::Routine SectionsEduMenu::SectionRoutine(Section section, std::string action) {
  co_await engine::waitSeconds(kPanelDelay);
  if (action == kOpen) {
    // Two quick touches start two routines; the second finds the panel active and ends here,
    // leaving logo and name alone.
    if (section.panel->activeSelf()) co_return;
    sectionName = section.name;
    show(section.panel);
    Logo->setSprite(section.logo);
  } else if (action == kClose) {
    if (!section.panel->activeSelf()) co_return;
    hide(section.panel);
    Logo->setSprite(SpriteSolva);
    sectionName.clear();
  }
}

// --- AR entry and return ---

void SectionsEduMenu::OpenARCamera() {
  startRoutine(ArEntryRoutine(), "OpenARCamera");
}

void SectionsEduMenu::ReturnToMenu() {
  startRoutine(ReturnRoutine(), "ReturnToMenu");
}

void SectionsEduMenu::OpenVideo() {
  sectionName = kArCam;
  if (!videoPlayer->activeSelf()) startRoutine(ArEntryRoutine(), "OpenVideo");
}

engine::Routine SectionsEduMenu::ArEntryRoutine() {
  co_await engine::waitSeconds(kPanelDelay);
  for (const ObjectRef* panel : {&tarvo, &mirel, &quenda}) {
    if ((*panel)->activeSelf()) {
      // Hidden directly, because the close routine would clear `sectionName`, which the return
      // needs to reopen this panel.
      hide(*panel);
      break;
    }
  }
  hide(menu);
  hide(backGround);
  hide(menuButton);
  hide(actionsMenuButton);
  hide(blackBack);
  startTracker();
}

engine::Routine SectionsEduMenu::ReturnRoutine() {
  co_await engine::waitSeconds(kPanelDelay);
  stopTracker();
  show(menu);
  show(blackBack);
  show(menuButton);
  show(actionsMenuButton);
  show(backGround);
  Logo->setSprite(SpriteSolva);
  // Reopening starts another routine with its own wait, so the panel appears about 0.6 s after the
  // touch (0.3 + 0.3).
  if (sectionName == "Tarvo") {
    OpenTarvo();
  } else if (sectionName == "Mirel") {
    OpenMirel();
  } else if (sectionName == "Quenda") {
    OpenQuenda();
  } else if (sectionName == kArCam) {
    menuTween->toggle();
    show(menu);
    hide(videoPlayer);
  }
}

}  // namespace app
