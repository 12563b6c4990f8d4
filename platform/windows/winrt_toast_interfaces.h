/*
 * Gives C++ the binary shape of the system objects that build a toast, show it and report what
 * became of it. The document is loaded with XML through one interface and passed through another
 * to the factory, which returns a notification; handlers are added to that before a notifier shows
 * it. Calls go by slot number, so methods must keep their order and signatures, and one may not be
 * removed while a later one is still needed.
 */
#pragma once

// The WinRT interfaces of toast notifications (Windows.UI.Notifications) and of the XML document
// that describes a toast (Windows.Data.Xml.Dom), which mingw-w64's headers lack. Declared from
// Microsoft's documentation of those namespaces: each interface's IID and its methods in vtable
// order after IInspectable's. Only what the toasts use is declared; an interface that is only
// passed on, never called, has no methods here. The IIDs of the event handlers are those of
// TypedEventHandler<ToastNotification, ...>, derived from their type signatures.

#include <windows.h>
#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>

namespace velka::platform::windows_backend::winrt {

// Runtime class names, by which the system finds the class to activate; they have to match letter
// for letter.
inline constexpr wchar_t toast_notification_manager_class[] = L"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr wchar_t toast_notification_class[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t xml_document_class[] = L"Windows.Data.Xml.Dom.XmlDocument";

// {F7F3A506-1E87-42D6-BCFB-B8C809FA5494}
inline constexpr IID IID_IXmlDocument { 0xf7f3a506, 0x1e87, 0x42d6, { 0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94 } };
// The same document object also answers to IXmlDocumentIO. QueryInterface leads from one to the
// other; a cast between the two types would use the wrong vtable.
struct IXmlDocument : IInspectable { };

// {6CD0E74E-EE65-4489-9EBF-CA43E87BA637}
inline constexpr IID IID_IXmlDocumentIO { 0x6cd0e74e, 0xee65, 0x4489, { 0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37 } };
struct IXmlDocumentIO : IInspectable {
    // Replaces the document's content with the parsed text; malformed XML comes back as a failed
    // HRESULT.
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
    // Here and below, IInspectable stands for types that are not declared. Interface pointers are
    // all of one size, so the call's layout is unaffected.
    virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, IInspectable* settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(IInspectable* file, IInspectable** operation) = 0;
};

// Needed ahead of its definition because the handlers and the notification refer to each other.
struct IToastNotification;

// {E3BF92F3-C197-436F-8265-0625824F8DAC}
inline constexpr IID IID_IToastActivatedEventArgs { 0xe3bf92f3, 0xc197, 0x436f, { 0x82, 0x65, 0x06, 0x25, 0x82, 0x4f, 0x8d, 0xac } };
// The activation handler receives a bare IInspectable, so its arguments must be queried for this
// interface before they can be read. The string returned belongs to the caller, who has to delete
// it.
struct IToastActivatedEventArgs : IInspectable {
    // The toast's launch text for a click on the toast, the button's arguments for a button.
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* arguments) = 0;
};

// {3F89D935-D9CB-4538-A0F0-FFE7659938F8}
inline constexpr IID IID_IToastDismissedEventArgs { 0x3f89d935, 0xd9cb, 0x4538, { 0xa0, 0xf0, 0xff, 0xe7, 0x65, 0x99, 0x38, 0xf8 } };
struct IToastDismissedEventArgs : IInspectable {
    // ToastDismissalReason: UserCanceled 0, ApplicationHidden 1, TimedOut 2.
    virtual HRESULT STDMETHODCALLTYPE get_Reason(int* reason) = 0;
};

// {35176862-CFD4-44F8-AD64-35400D67D2AD}
inline constexpr IID IID_IToastFailedEventArgs { 0x35176862, 0xcfd4, 0x44f8, { 0xad, 0x64, 0x35, 0x40, 0x0d, 0x67, 0xd2, 0xad } };
struct IToastFailedEventArgs : IInspectable {
    // Two results: the return value tells whether the reading worked, and the output is the reason
    // why the toast failed.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) = 0;
};

// TypedEventHandler<ToastNotification, IInspectable>: {AB54DE2D-97D9-5528-B6AD-105AFE156530}
inline constexpr IID IID_ToastActivatedHandler { 0xab54de2d, 0x97d9, 0x5528, { 0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30 } };
// WinRT delegates derive from IUnknown, not from IInspectable. Invoke is therefore the fourth
// slot, right after Release; with IInspectable as the base it would be the seventh and the system
// would call the wrong entry.
struct ToastActivatedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IInspectable* arguments) = 0;
};

// TypedEventHandler<ToastNotification, ToastDismissedEventArgs>: {61C2402F-0ED0-5A18-AB69-59F4AA99A368}
inline constexpr IID IID_ToastDismissedHandler { 0x61c2402f, 0x0ed0, 0x5a18, { 0xab, 0x69, 0x59, 0xf4, 0xaa, 0x99, 0xa3, 0x68 } };
struct ToastDismissedHandler : IUnknown {
    // The arguments arrive already typed, so unlike those of an activation they need no query.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IToastDismissedEventArgs* arguments) = 0;
};

// TypedEventHandler<ToastNotification, ToastFailedEventArgs>: {B842204C-AAD8-50F9-A602-4B4281897D51}
inline constexpr IID IID_ToastFailedHandler { 0xb842204c, 0xaad8, 0x50f9, { 0xa6, 0x02, 0x4b, 0x42, 0x81, 0x89, 0x7d, 0x51 } };
// The application implements the handler types and the system calls them, so an implementation
// must answer QueryInterface for the handler's own IID as well as IUnknown's.
struct ToastFailedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IToastFailedEventArgs* arguments) = 0;
};

// {997E2675-059E-4E60-8B06-1760917C8B80}
inline constexpr IID IID_IToastNotification { 0x997e2675, 0x059e, 0x4e60, { 0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c, 0x8b, 0x80 } };
struct IToastNotification : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** content) = 0;
    // A boxed date and time, which is an object because the property may also be null for no
    // expiry.
    virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(IInspectable* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(IInspectable** time) = 0;
    // The event holds a reference to the handler until it is removed. The token written here is
    // the only key for removing it, and it is valid for this event of this toast alone.
    virtual HRESULT STDMETHODCALLTYPE add_Dismissed(ToastDismissedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Activated(ToastActivatedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Failed(ToastFailedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};

// {04124B20-82C6-4229-B109-FD9ED4662B53}
inline constexpr IID IID_IToastNotificationFactory { 0x04124b20, 0x82c6, 0x4229, { 0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53 } };
// Implemented by the activation factory of the notification class, since a toast cannot be made
// without its content.
struct IToastNotificationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** toast) = 0;
};

// {75927B93-03F3-41EC-91D3-6E5BAC1B38E7}
inline constexpr IID IID_IToastNotifier { 0x75927b93, 0x03f3, 0x41ec, { 0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38, 0xe7 } };
struct IToastNotifier : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* toast) = 0;
    // Takes the notification object that was shown, so that object must be kept for as long as the
    // toast may have to be withdrawn.
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* toast) = 0;
    // An enumeration, passed as the 32-bit integer that WinRT uses for it.
    virtual HRESULT STDMETHODCALLTYPE get_Setting(int* setting) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSchedule(IInspectable* scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(IInspectable* scheduled) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(IInspectable** scheduled) = 0;
};

// {50AC103F-D235-4598-BBEF-98FE4D1A3AD4}
inline constexpr IID IID_IToastNotificationManagerStatics { 0x50ac103f, 0xd235, 0x4598,
    { 0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4 } };
// Static methods of a runtime class are reached through its activation factory, so no manager
// object is ever created.
struct IToastNotificationManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
    // For a program without package identity, which has to name its application user model ID
    // itself; the form without an ID takes it from the package.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id, IToastNotifier** notifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(int type, IXmlDocument** content) = 0;
};

}
