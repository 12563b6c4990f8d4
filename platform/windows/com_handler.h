#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>

namespace velka::platform::windows_backend {

template<typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComHandler;

// A COM object with one Invoke method, the shape of every WebView2 completion and event handler,
// that runs a function. The caller passes the interface's IID, which the SDK defines and
// mingw's __uuidof does not know.
template<typename Interface, typename Class, typename... Arguments>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Arguments...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Arguments...)>;

    static Interface* create(IID const& interface_id, Function function)
    {
        return new ComHandler(interface_id, std::move(function));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, m_interface_id)) {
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
    ComHandler(IID const& interface_id, Function function)
        : m_interface_id(interface_id)
        , m_function(std::move(function))
    {
    }

    IID m_interface_id;
    Function m_function;
    std::atomic<ULONG> m_references { 1 };
};

// Creates the handler with one reference, which the caller hands on and then releases.
template<typename Interface, typename Function>
Interface* make_handler(IID const& interface_id, Function function)
{
    return ComHandler<Interface>::create(interface_id, std::move(function));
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
