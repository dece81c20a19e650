// No Qt header here: see running_processes_win32.h.
#include "platform/running_processes_win32.h"

#include <gdiplus.h>
#include <objidl.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace norva::platform::win32 {

namespace {

namespace gdip = Gdiplus::DllExports;

// The class id of GDI+'s PNG encoder, {557CF406-1A04-11D3-9A73-0000F81EF32E}.
const CLSID kPngEncoderClassId = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Closes a process handle when it goes out of scope.
class ProcessHandle {
public:
    explicit ProcessHandle(HANDLE handle) : m_handle(handle) {}
    ~ProcessHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    ProcessHandle(const ProcessHandle &) = delete;
    ProcessHandle &operator=(const ProcessHandle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Starts GDI+ (version 1, no debug callback, background thread and external
// codecs not suppressed) and shuts it down when it goes out of scope.
class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        input.DebugEventCallback = nullptr;
        input.SuppressBackgroundThread = FALSE;
        input.SuppressExternalCodecs = FALSE;
        m_usable = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession()
    {
        if (m_usable)
            Gdiplus::GdiplusShutdown(m_token);
    }
    GdiplusSession(const GdiplusSession &) = delete;
    GdiplusSession &operator=(const GdiplusSession &) = delete;
    bool usable() const { return m_usable; }

private:
    ULONG_PTR m_token = 0;
    bool m_usable = false;
};

// Destroys the icons ExtractIconExW handed out (each once).
class ExtractedIcons {
public:
    ~ExtractedIcons()
    {
        if (large)
            DestroyIcon(large);
        if (small && small != large)
            DestroyIcon(small);
    }
    HICON large = nullptr;
    HICON small = nullptr;
};

// Disposes a GDI+ image when it goes out of scope.
class GdipImage {
public:
    ~GdipImage()
    {
        if (bitmap)
            gdip::GdipDisposeImage(bitmap);
    }
    Gdiplus::GpBitmap *bitmap = nullptr;
};

// Releases a COM stream when it goes out of scope.
class ComStream {
public:
    ~ComStream() { releaseComObject(stream); }
    IStream *stream = nullptr;
};

// Unlocks a locked global memory block when it goes out of scope.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
    ~GlobalLockGuard()
    {
        if (m_data)
            GlobalUnlock(m_memory);
    }
    GlobalLockGuard(const GlobalLockGuard &) = delete;
    GlobalLockGuard &operator=(const GlobalLockGuard &) = delete;
    const void *data() const { return m_data; }

private:
    HGLOBAL m_memory;
    void *m_data;
};

// The UTF-16 text at `text`, at most `limit` units, up to its terminating zero.
std::wstring textUpToZero(const wchar_t *text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != L'\0')
        ++length;
    return std::wstring(text, length);
}

} // namespace

void releaseComObject(IUnknown *object)
{
    if (object)
        object->Release();
}

std::optional<std::wstring> queryProcessImagePath(HANDLE process)
{
    std::vector<wchar_t> buffer(kImagePathCapacity, L'\0');
    DWORD size = kImagePathCapacity;
    // Flag 0: the Win32 path form.
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return std::nullopt;
    return textUpToZero(buffer.data(), buffer.size());
}

std::optional<std::wstring> readFileDescription(const std::wstring &path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> data(size, 0);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;

    void *translation = nullptr;
    UINT translationLength = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &translationLength) || !translation
        || translationLength < 2 * sizeof(WORD))
        return std::nullopt;
    const WORD *pair = static_cast<const WORD *>(translation);
    wchar_t subBlock[64] = {};
    std::swprintf(subBlock, sizeof subBlock / sizeof subBlock[0], L"\\StringFileInfo\\%04x%04x\\FileDescription",
                  unsigned(pair[0]), unsigned(pair[1]));

    void *text = nullptr;
    UINT textLength = 0;
    if (!VerQueryValueW(data.data(), subBlock, &text, &textLength) || !text)
        return std::nullopt;
    // The value lies inside `data`: never read past its end.
    const auto *begin = static_cast<const wchar_t *>(text);
    const auto *end = reinterpret_cast<const wchar_t *>(data.data() + data.size());
    if (begin < reinterpret_cast<const wchar_t *>(data.data()) || begin >= end)
        return std::nullopt;
    return textUpToZero(begin, size_t(end - begin));
}

std::optional<std::vector<unsigned char>> hiconToPng(HICON icon)
{
    GdipImage image;
    if (gdip::GdipCreateBitmapFromHICON(icon, &image.bitmap) != Gdiplus::Ok || !image.bitmap)
        return std::nullopt;
    ComStream stream;
    // No memory block of its own; the block is freed with the stream.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.stream)) || !stream.stream)
        return std::nullopt;
    if (gdip::GdipSaveImageToStream(image.bitmap, stream.stream, &kPngEncoderClassId, nullptr) != Gdiplus::Ok)
        return std::nullopt;
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream.stream, &memory)) || !memory)
        return std::nullopt;
    const GlobalLockGuard lock(memory);
    if (!lock.data())
        return std::nullopt;
    const auto *bytes = static_cast<const unsigned char *>(lock.data());
    return std::vector<unsigned char>(bytes, bytes + GlobalSize(memory));
}

std::optional<std::vector<unsigned char>> extractIconPng(const std::wstring &path)
{
    ExtractedIcons icons;
    const UINT extracted = ExtractIconExW(path.c_str(), 0, &icons.large, &icons.small, 1);
    // (UINT)-1 reports a missing file; 0 no icon.
    if (extracted == 0 || extracted == UINT(-1))
        return std::nullopt;
    HICON icon = icons.small ? icons.small : icons.large;
    if (!icon)
        return std::nullopt;
    return hiconToPng(icon);
}

std::vector<ProcessRecord> listRunningProcesses()
{
    std::vector<ProcessRecord> result;
    std::vector<DWORD> ids(kProcessIdCapacity, 0);
    DWORD returned = 0;
    if (!K32EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &returned))
        return result;
    const size_t count = std::min<size_t>(returned / sizeof(DWORD), ids.size());

    const GdiplusSession gdiplus;
    for (size_t i = 0; i < count; ++i) {
        const DWORD id = ids[i];
        if (id == 0)
            continue;
        const ProcessHandle process(OpenProcess(kProcessAccess, FALSE, id));
        if (!process.get())
            continue;
        std::optional<std::wstring> path = queryProcessImagePath(process.get());
        if (!path || path->empty())
            continue;
        ProcessRecord record;
        record.description = readFileDescription(*path);
        if (gdiplus.usable())
            record.iconPng = extractIconPng(*path);
        record.exePath = std::move(*path);
        result.push_back(std::move(record));
    }
    return result;
}

} // namespace norva::platform::win32
