/*
 * Supplies the framework's texts, asking the program's string table first and the built-in table
 * second, and cuts combined strings into their parts.
 */
#include "afxstrings.h"

#include "cp932.h"
#include "resources.h"

namespace {

const char* BuiltInText(UINT nID)
{
    switch (nID) {
    case AFX_IDS_IDLEMESSAGE: return "ﾚﾃﾞｨ";
    case AFX_IDS_UNTITLED: return "無題";
    case AFX_IDS_ALLFILTER: return "すべてのﾌｧｲﾙ (*)";
    case AFX_IDP_FAILED_TO_CREATE_DOC: return "空のﾄﾞｷｭﾒﾝﾄの作成に失敗しました。";
    case AFX_IDP_FAILED_TO_OPEN_DOC: return "ﾄﾞｷｭﾒﾝﾄを開けませんでした。";
    case AFX_IDP_FAILED_TO_SAVE_DOC: return "ﾄﾞｷｭﾒﾝﾄを保存できませんでした。";
    case AFX_IDP_ASK_TO_SAVE: return "%s への変更を保存しますか?";
    default: return nullptr;
    }
}

}  // namespace

CString AfxLoadFrameworkString(UINT nID)
{
    if (const char* text = AfxFindStringResource(nID))
        return CString(text);
    // This file's literals are UTF-8 (the framework talks to Qt); texts are code page 932.
    const char* builtIn = BuiltInText(nID);
    return builtIn ? AfxFromUnicode(QString::fromUtf8(builtIn)) : CString();
}

// Skips iSubString separators, then takes the text up to the next one or the end. For "a\nb\nc"
// and part 1, start is 2 and end is 3, which gives "b".
CString AfxExtractSubString(const CString& full, int iSubString, char chSep)
{
    int start = 0;
    for (int i = 0; i < iSubString; ++i) {
        const int sep = full.Find(chSep, start);
        if (sep < 0)
            return CString();
        start = sep + 1;
    }
    const int end = full.Find(chSep, start);
    return end < 0 ? full.Mid(start) : full.Mid(start, end - start);
}
