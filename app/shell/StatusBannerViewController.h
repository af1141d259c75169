// The two status banners of the main storyboard: "Connectivity" (the backend host cannot be reached) and
// "BackendResponds" (the backend cancelled a request by its policy). Each view holds a label with tag 77
// that receives the banner's text resource.
#pragma once

#include <string>

#include "views/ViewController.h"

namespace murvel {

class StatusBannerViewController : public views::ViewController {
public:
    static constexpr const char* ConnectivityScene = "Connectivity";
    static constexpr const char* BackendScene = "BackendResponds";
    static constexpr int TextTag = 77;
    static constexpr double Height = 56;

    // Registers both scenes with the "Main" storyboard.
    static void registerScenes();

    // The plain text of the RTF resource `name` ("rtf"); "" when it is missing.
    static std::string textResource(const std::string& name);
    // The plain text of an RTF document: control words, destinations and braces dropped, "\par" a line break.
    static std::string plainTextOfRTF(const std::string& rtf);

    void loadView() override;
};

}  // namespace murvel
