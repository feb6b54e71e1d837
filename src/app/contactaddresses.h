#pragma once
// The support mail address and the product's web page are settings of the program: the keys
// "Support Mail Address" and "Product Web Page" of the profile section "Settings", empty unless
// a distributor or the user sets them. Help > Contact Author... and Help > Author's Web Site...
// are left off the menus while their address is empty.
#include <QString>

QString VLSupportMailAddress();
QString VLProductWebPage();
// False for a contact command whose address is empty; true for every other command.
bool VLCommandHasAddress(int id);
