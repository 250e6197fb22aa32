/*
 * Shows and hides four optional panels through two helpers that test the reference and the current
 * state first. Manual, questions and settings change within the call, while the terms panel goes
 * through a routine that waits and then acts on the action it was given.
 */
#include "app/shell/menu_behaviour_solva.h"

#include "app/shell/sections_edu_menu.h"

namespace app {

namespace {

using ObjectRef = MenuBehaviourSolva::ObjectRef;

void showIfSetAndHidden(const ObjectRef& panel) {
  if (engine::GameObject* o = panel.get(); o && !o->activeSelf()) o->setActive(true);
}

void hideIfSetAndShown(const ObjectRef& panel) {
  if (engine::GameObject* o = panel.get(); o && o->activeSelf()) o->setActive(false);
}

}  // namespace

void MenuBehaviourSolva::OpenManual() {
  showIfSetAndHidden(manual);
}
void MenuBehaviourSolva::CloseManual() {
  hideIfSetAndShown(manual);
}
void MenuBehaviourSolva::OpenDudas() {
  showIfSetAndHidden(dudas);
}
void MenuBehaviourSolva::CloseDudas() {
  hideIfSetAndShown(dudas);
}
void MenuBehaviourSolva::OpenAjustes() {
  showIfSetAndHidden(ajustes);
}
void MenuBehaviourSolva::CloseAjustes() {
  hideIfSetAndShown(ajustes);
}

void MenuBehaviourSolva::OpenTerminos() {
  startRoutine(TermsRoutine(SectionsEduMenu::kOpen), "OpenTerminos");
}

void MenuBehaviourSolva::CloseTerminos() {
  startRoutine(TermsRoutine(SectionsEduMenu::kClose), "CloseTerminos");
}

// The action is taken by value, so the routine owns its text while it is suspended.
engine::Routine MenuBehaviourSolva::TermsRoutine(std::string action) {
  co_await engine::waitSeconds(SectionsEduMenu::kPanelDelay);
  // The panel's state is read after the wait, so a change made in the meantime counts. An action
  // that matches neither constant changes nothing.
  if (action == SectionsEduMenu::kOpen) showIfSetAndHidden(terminos);
  if (action == SectionsEduMenu::kClose) hideIfSetAndShown(terminos);
}

}  // namespace app
