// CString: a std::wstring with MFC's interface; loading goes through the resource search.
#include <mfc/afx.h>

#include <win32/resources.h>
#include <win32/text.h>

#include <algorithm>
#include <cwctype>

namespace {

// Puts an int-based interface that accepts null text over a std::wstring. Null counts as empty,
// and positions or counts outside the string are clamped or ignored instead of throwing;
// clampIndex and positionOf convert between int and size_t, npos becoming -1. GetBuffer lends out
// the string's own storage for direct writing, and ReleaseBuffer then settles the length.
// LoadString by id picks a module through the resource search and hands over to the overload that
// copies the text.
std::size_t clampIndex(int index, std::size_t size) {
    return index <= 0 ? 0 : std::min(static_cast<std::size_t>(index), size);
}

int positionOf(std::size_t found) {
    return found == std::wstring::npos ? -1 : static_cast<int>(found);
}

}  // namespace

CString::CString(const wchar_t* text) : m_text(text != nullptr ? text : L"") {}

// Copies exactly length characters, embedded nulls included, so the text must have at least that
// many.
CString::CString(const wchar_t* text, int length) {
    if (text != nullptr && length > 0) {
        m_text.assign(text, static_cast<std::size_t>(length));
    }
}

CString::CString(wchar_t ch, int repeat) {
    if (repeat > 0) {
        m_text.assign(static_cast<std::size_t>(repeat), ch);
    }
}

CString& CString::operator=(const wchar_t* text) {
    // The text may point into this string.
    m_text = std::wstring(text != nullptr ? text : L"");
    return *this;
}

CString& CString::operator=(wchar_t ch) {
    m_text.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
}

CString& CString::operator+=(const wchar_t* text) {
    if (text != nullptr) {
        m_text += std::wstring(text);
    }
    return *this;
}

CString& CString::operator+=(wchar_t ch) {
    m_text += ch;
    return *this;
}

wchar_t CString::GetAt(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_text.size()
               ? m_text[static_cast<std::size_t>(index)]
               : L'\0';
}

void CString::SetAt(int index, wchar_t ch) {
    if (index >= 0 && static_cast<std::size_t>(index) < m_text.size()) {
        m_text[static_cast<std::size_t>(index)] = ch;
    }
}

int CString::Compare(const wchar_t* text) const {
    const int c = m_text.compare(text != nullptr ? text : L"");
    // The library promises only the sign of the result, so it is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(const wchar_t* text) const {
    return win32::compareNoCase(m_text, text != nullptr ? text : L"");
}

int CString::Find(wchar_t ch, int start) const {
    return positionOf(m_text.find(ch, clampIndex(start, m_text.size())));
}

int CString::Find(const wchar_t* text, int start) const {
    if (text == nullptr) {
        return -1;
    }
    // An empty search text is found at the clamped start: in "abc", a start of 9 gives 3.
    return positionOf(m_text.find(text, clampIndex(start, m_text.size())));
}

CString CString::Left(int count) const {
    return CString(m_text.substr(0, clampIndex(count, m_text.size())));
}

CString CString::Right(int count) const {
    // With "abcde", a count of 2 starts at 5 - 2 = 3 and gives "de"; a count of 9 is clamped to 5
    // and gives the whole string.
    const std::size_t n = clampIndex(count, m_text.size());
    return CString(m_text.substr(m_text.size() - n));
}

CString CString::Mid(int first) const {
    return CString(m_text.substr(clampIndex(first, m_text.size())));
}

CString CString::Mid(int first, int count) const {
    const std::size_t from = clampIndex(first, m_text.size());
    // The count is clamped to what remains after the start: for "abcdef", first 4 and count 5
    // leave 2 characters, "ef".
    return CString(m_text.substr(from, clampIndex(count, m_text.size() - from)));
}

wchar_t* CString::GetBuffer(int minLength) {
    // The buffer only grows here. The padding is nulls that count towards the length until
    // ReleaseBuffer trims them, and the pointer holds only until the string is next changed.
    if (minLength > 0 && static_cast<std::size_t>(minLength) > m_text.size()) {
        m_text.resize(static_cast<std::size_t>(minLength));
    }
    return m_text.data();  // size() + 1 characters, the last being the terminator
}

wchar_t* CString::GetBufferSetLength(int length) {
    // Unlike GetBuffer this also shortens: the length becomes exactly the one asked for, and zero
    // or less empties the string.
    m_text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        // A negative length means up to the first null: after GetBuffer(10) and writing "ab" with
        // its terminator, the size drops from 10 to 2.
        m_text.resize(std::wstring_view(m_text.c_str()).size());
    } else {
        // Can cut but not extend, since characters past the current size were not part of the
        // buffer.
        m_text.resize(std::min(static_cast<std::size_t>(newLength), m_text.size()));
    }
}

BOOL CString::LoadString(UINT id) {
    const HINSTANCE instance = AfxFindResourceHandle(id, RT_STRING_ID);
    if (instance == nullptr) {
        Empty();
        return FALSE;
    }
    return LoadString(instance, id);
}

BOOL CString::LoadString(HINSTANCE instance, UINT id) {
    std::optional<std::wstring_view> text;
    if (instance != nullptr) {
        text = win32::loadStringView(instance, id);
    }
    // Empty text is a failure, by the same rule as in the resource search, and earlier contents
    // are cleared.
    if (!text || text->empty()) {
        Empty();
        return FALSE;
    }
    // Copies the characters, so the string doesn't depend on the module staying loaded.
    m_text.assign(*text);
    return TRUE;
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.str() + b.str());
}

CString operator+(const CString& a, const wchar_t* b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const wchar_t* a, const CString& b) {
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, wchar_t b) {
    CString result(a);
    result += b;
    return result;
}

bool operator==(const CString& a, const CString& b) {
    return a.str() == b.str();
}

bool operator==(const CString& a, const wchar_t* b) {
    return a.str() == std::wstring_view(b != nullptr ? b : L"");
}

// Orders by character value without regard to language or case rules, so "Z" comes before "a".
bool operator<(const CString& a, const CString& b) {
    return a.str() < b.str();
}
