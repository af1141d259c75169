// The application's notification names and user-info keys, as the platform spells them. A header of its own
// so that code which only listens for them needs nothing else of the views layer.
#pragma once

namespace views {

namespace AppNotification {
inline constexpr const char* DidBecomeActive = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* WillResignActive = "UIApplicationWillResignActiveNotification";
inline constexpr const char* DidEnterBackground = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* WillEnterForeground = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* WillTerminate = "UIApplicationWillTerminateNotification";
inline constexpr const char* KeyboardWillShow = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShow = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHide = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHide = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardFrameBeginKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* TextFieldTextDidBeginEditing = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChange = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditing = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* ScreenCapturedDidChange = "UIScreenCapturedDidChangeNotification";
inline constexpr const char* ScreenDidConnect = "UIScreenDidConnectNotification";
inline constexpr const char* ScreenDidDisconnect = "UIScreenDidDisconnectNotification";
}  // namespace AppNotification

}  // namespace views
