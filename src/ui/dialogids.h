#pragma once
// Dialog results and the standard button ids, kept at their traditional numbers
// so that callers comparing DoModal results and command ids keep working.

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;

// Commands a reusable control sends to its owner.
constexpr int ID_DROPFILES_CHANGED = 31121;   // a file-drop combo's text changed or a file was dropped
// Messages of the slider button to its owner (MCSliderButton::sliderMessage).
constexpr int MSG_SLIDER_VALUE = 2225;        // the thumb moved: the new value
constexpr int MSG_SLIDER_CLOSED = 2226;       // the popup closed: the final value
constexpr int ID_EDITVALUE_DONE = 40005;      // an in-place value editor lost the focus: its edit ended
constexpr int ID_DRAGLIST_BEGINDRAG = 40006;  // a drag began in a drag-and-drop list

// Help context of a dialog: 0x20000 plus its resource number.
constexpr int HelpContextOfDialog(int resource) { return 0x20000 + resource; }

// The file dialogs' favourite folders: the places-bar button, its menu and the menu's commands.
constexpr int IDR_FAVORITES_MENU = 140;
constexpr int ID_FAVORITES_BUTTON = 31112;
constexpr int ID_ADD_FAVORITE = 33230;
constexpr int ID_REMOVE_FAVORITE = 33231;
constexpr int ID_FAVORITE_FIRST = 31107;   // the n-th favourite is ID_FAVORITE_FIRST + n - 1
constexpr int ID_FAVORITE_LAST = 32106;
