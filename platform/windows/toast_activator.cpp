/*
 * Turns an application identifier into a fixed COM class identifier and registers a class object
 * under it, through which the system reports a clicked toast. register_class makes one Activator
 * that is both factory and callback: COM asks it for an instance, gets the same object back and
 * calls Activate, which runs the handler given at registration. The returned ToastActivator holds
 * only the registration's cookie and revokes the class when destroyed, so COM must be initialized
 * before registration and stay so until then.
 */
#include "platform/windows/toast_activator.h"

#include <bcrypt.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velka::platform::windows_backend {

namespace {

// RFC 4122's namespace for names that are URLs, in network byte order.
constexpr std::array<std::uint8_t, 16> url_namespace { 0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f,
    0xd4, 0x30, 0xc8 };

// False when the provider cannot be opened or the hash fails; the digest is then not to be used.
bool sha1(std::string const& data, std::array<std::uint8_t, 20>& digest)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0)
        return false;
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
    bool const hashed = BCryptHash(algorithm, nullptr, 0, bytes, static_cast<ULONG>(data.size()), digest.data(), 20) == 0;
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return hashed;
}

// One object serves every activation; the class object hands out the same one.
class Activator final : public INotificationActivationCallback, public IClassFactory {
public:
    explicit Activator(std::function<void()> on_activate)
        : m_on_activate(std::move(on_activate))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so the cast picks one; COM requires the same IUnknown
        // pointer on every query.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INotificationActivationCallback))
            *object = static_cast<INotificationActivationCallback*>(this);
        else if (IsEqualIID(iid, IID_IClassFactory))
            *object = static_cast<IClassFactory*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // This reference belongs to the caller, who gives it back with Release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG const left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR, NOTIFICATION_USER_INPUT_DATA const*, ULONG) override
    {
        m_on_activate();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::function<void()> m_on_activate;
    // Starts at one for the creator, which register_class releases once COM has had its chance to
    // add its own.
    std::atomic<ULONG> m_references { 1 };
};

}

GUID toast_activator_clsid(std::string const& app_id)
{
    std::string name(url_namespace.begin(), url_namespace.end());
    name += app_id + ".toast-activator";
    std::array<std::uint8_t, 20> digest {};
    if (!sha1(name, digest))
        return GUID {};
    // The high four bits become version 5 (0xAB turns into 0x5B); the next line sets the variant
    // bits (0xFF turns into 0xBF).
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    GUID clsid {};
    // The digest is read most significant byte first: 12 34 56 78 becomes 0x12345678.
    clsid.Data1 = (static_cast<unsigned long>(digest[0]) << 24) | (digest[1] << 16) | (digest[2] << 8) | digest[3];
    clsid.Data2 = static_cast<unsigned short>((digest[4] << 8) | digest[5]);
    clsid.Data3 = static_cast<unsigned short>((digest[6] << 8) | digest[7]);
    for (int i = 0; i < 8; ++i)
        clsid.Data4[i] = digest[8 + i];
    return clsid;
}

std::unique_ptr<ToastActivator> ToastActivator::register_class(GUID const& clsid, std::function<void()> on_activate)
{
    auto* activator = new Activator(std::move(on_activate));
    DWORD cookie = 0;
    HRESULT const registered = CoRegisterClassObject(clsid, static_cast<IClassFactory*>(activator), CLSCTX_LOCAL_SERVER,
        REGCLS_MULTIPLEUSE, &cookie);
    // The registration holds its own reference.
    activator->Release();
    // On failure COM kept no reference, so the Release above has already deleted the activator.
    if (FAILED(registered))
        return nullptr;
    return std::unique_ptr<ToastActivator>(new ToastActivator(cookie));
}

ToastActivator::ToastActivator(DWORD cookie)
    : m_cookie(cookie)
{
}

ToastActivator::~ToastActivator()
{
    CoRevokeClassObject(m_cookie);
}

}
