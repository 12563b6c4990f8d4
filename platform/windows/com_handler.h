#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velka::platform::windows_backend {

// Marks an object that may be called on any thread, which COM then calls directly instead of
// through the apartment that made it: {94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}
inline constexpr IID agile_object_id { 0x94ea2b94, 0xe9cc, 0x49e0, { 0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90 } };

// Whether a handler's function may run on any thread.
enum class HandlerThreads {
    // The thread that registered it (every WebView2 event).
    Registering,
    Any,
};

template<typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComHandler;

// A COM object with one Invoke method, the shape of every WebView2 completion and event handler,
// that runs a function. The caller passes the interface's IID, which the SDK defines and
// mingw's __uuidof does not know.
template<typename Interface, typename Class, typename... Arguments>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Arguments...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Arguments...)>;

    static Interface* create(IID const& interface_id, Function function, HandlerThreads threads)
    {
        return new ComHandler(interface_id, std::move(function), threads);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, m_interface_id)
            || (m_threads == HandlerThreads::Any && IsEqualIID(requested, agile_object_id))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG const left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return m_function(arguments...); }

private:
    ComHandler(IID const& interface_id, Function function, HandlerThreads threads)
        : m_interface_id(interface_id)
        , m_function(std::move(function))
        , m_threads(threads)
    {
    }

    IID m_interface_id;
    Function m_function;
    HandlerThreads m_threads;
    std::atomic<ULONG> m_references { 1 };
};

// Creates the handler with one reference, which the caller hands on and then releases.
template<typename Interface, typename Function>
Interface* make_handler(IID const& interface_id, Function function, HandlerThreads threads = HandlerThreads::Registering)
{
    return ComHandler<Interface>::create(interface_id, std::move(function), threads);
}

// Holds one reference to a COM object and releases it.
template<typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    // Takes over the reference that the pointer came with.
    explicit ComPointer(Interface* adopted)
        : m_pointer(adopted)
    {
    }
    ComPointer(ComPointer const&) = delete;
    ComPointer& operator=(ComPointer const&) = delete;
    ComPointer(ComPointer&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {
    }
    ComPointer& operator=(ComPointer&& other) noexcept
    {
        reset(std::exchange(other.m_pointer, nullptr));
        return *this;
    }
    ~ComPointer() { reset(); }

    // Takes a new reference on a borrowed pointer.
    static ComPointer share(Interface* borrowed)
    {
        if (borrowed)
            borrowed->AddRef();
        return ComPointer(borrowed);
    }

    void reset(Interface* adopted = nullptr)
    {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = adopted;
    }
    Interface* get() const { return m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    Interface** out()
    {
        reset();
        return &m_pointer;
    }

private:
    Interface* m_pointer { nullptr };
};

}
