#pragma once
// The support mail address and the product's web page. Help > Contact Author... and Help >
// Author's Web Site... stay disabled while their address is empty.
inline constexpr char kSupportMailAddress[] = "";
inline constexpr char kProductWebPage[] = "";
