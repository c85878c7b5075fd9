#pragma once

// The networks of the maker's sharing service as the upload call numbers them,
// and the window's tab of each. Codes 0 to 3 belong to networks of the same
// service that this program does not offer; the upload refuses them.

enum ShareServiceCode : int {
    ShareFlickr = 4,
    ShareFacebook = 5,
    ShareTwitter = 6,
};

// The word that follows the call name in the service's paths ("flickr",
// "facebook", "twitter"); nullptr for every code the program does not offer.
inline const char* sharePathWordForCode(int code)
{
    switch (code) {
    case ShareFlickr:
        return "flickr";
    case ShareFacebook:
        return "facebook";
    case ShareTwitter:
        return "twitter";
    default:
        return nullptr;
    }
}

// The window's tabs are 0 Flickr, 1 Facebook, 2 Twitter; -1 for any other tab.
inline int shareServiceCodeForTab(int tab)
{
    return (tab >= 0 && tab <= 2) ? ShareFlickr + tab : -1;
}
