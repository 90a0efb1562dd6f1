// MFC-style core: CObject, the wide CString, the current resource module and the resource search.
// Names and meanings follow MFC where the module calls them; our own helpers live in namespace mfc.
#pragma once

#include <win32/format.h>
#include <win32/windows.h>

#include <array>
#include <string>
#include <string_view>

#ifndef _T
#define _T(x) L##x
#endif
using TCHAR = wchar_t;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;

// Handlers and hooks are marked like this in class declarations; it means nothing to the compiler.
#ifndef afx_msg
#define afx_msg
#endif

// Run-time class information is not kept; the macros exist so that declarations read as usual.
#define DECLARE_DYNAMIC(class_name)
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)
#define DECLARE_DYNCREATE(class_name)
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)

class CObject {
  public:
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

  protected:
    CObject() = default;
};

// A wide string with value semantics. Never holds a null pointer: GetString() is always a valid,
// terminated text.
class CString {
  public:
    CString() = default;
    CString(const wchar_t* text);  // NOLINT(google-explicit-constructor) null is the empty text
    CString(const wchar_t* text, int length);
    explicit CString(wchar_t ch, int repeat = 1);
    CString(std::wstring_view text) : m_text(text) {}    // NOLINT(google-explicit-constructor)
    CString(const std::wstring& text) : m_text(text) {}  // NOLINT(google-explicit-constructor)
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const wchar_t* text);
    CString& operator=(wchar_t ch);

    CString& operator+=(const CString& text);
    CString& operator+=(const wchar_t* text);
    CString& operator+=(wchar_t ch);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }  // NOLINT(google-explicit-constructor)
    // An index outside the text answers 0.
    wchar_t GetAt(int index) const;
    void SetAt(int index, wchar_t ch);  // ignored outside the text

    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    // Counts and positions are clamped to the text.
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // A writable buffer of at least minLength characters plus a terminator; ReleaseBuffer takes the
    // text up to the first terminator (newLength -1) or newLength characters.
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // String `id` through the resource search (AfxFindResourceHandle), or in `instance` only.
    // FALSE, and the text is empty, when the string is missing or empty.
    BOOL LoadString(UINT id);
    BOOL LoadString(HINSTANCE instance, UINT id);

    // printf-style, checked against the arguments actually passed (win32/format.h): a format from
    // a resource library cannot read what was not passed. %s takes a wide string.
    template <class... Args>
    void Format(const wchar_t* format, const Args&... args) {
        m_text = formatList(format, args...);
    }
    // The format is string `formatId`, found through the resource search; empty when missing.
    template <class... Args>
    void Format(UINT formatId, const Args&... args) {
        CString format;
        format.LoadString(formatId);
        m_text = formatList(format.GetString(), args...);
    }
    template <class... Args>
    void AppendFormat(const wchar_t* format, const Args&... args) {
        m_text += formatList(format, args...);
    }

    const std::wstring& str() const { return m_text; }

  private:
    template <class... Args>
    static std::wstring formatList(const wchar_t* format, const Args&... args) {
        const std::array<win32::FormatArg, sizeof...(Args)> list{win32::FormatArg(args)...};
        return win32::formatArgs(format != nullptr ? std::wstring_view(format) : std::wstring_view(), list);
    }

    std::wstring m_text;
};

using CStringW = CString;

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const wchar_t* b);
CString operator+(const wchar_t* a, const CString& b);
CString operator+(const CString& a, wchar_t b);
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const wchar_t* b);
bool operator<(const CString& a, const CString& b);

// --- Resource modules -------------------------------------------------------------------------
// The current resource module: where lookups without a module handle look first. Initially null.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
// The first module that has resource `id` of `type` (RT_STRING_ID: the string itself, RT_DIALOG_ID:
// the template): the current resource module, then the extension libraries in the chain (the
// non-system ones, then the system ones, newest first). Null when none has it.
HINSTANCE AfxFindResourceHandle(UINT id, WORD type);

// LoadLibraryW / FreeLibrary.
HINSTANCE AfxLoadLibrary(LPCWSTR fileName);
BOOL AfxFreeLibrary(HINSTANCE instance);
