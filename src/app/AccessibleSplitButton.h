// What the keyboard and the accessibility bus see of a tool button with a
// drop-down beside its main part (QToolButton::MenuButtonPopup): pressing it
// does what a click on its main part does, and "show menu" is its second
// action. Qt's own interface offers "show menu" first, so a screen reader's
// or the bus's press opened the menu instead of running the action.
#pragma once

// Installs the interface (once per program, after the application object
// exists). A button is seen as such when it is in that mode before it is
// first asked for: TformMain::AddToolButton sets the mode first.
void InstallAccessibleSplitButtons();
