#pragma once
// The tool's own captions and messages, as GBK Texts. They are written here in
// UTF-8 and converted once, at their first use.

#include "runtime/core/text.h"

const Text& WindowTitleText();      // "Tolvane电路图纸搜索工具"
const Text& HintText();             // "★如果不能搜索，检查网络是否连接正常！★"
const Text& WaitingText();          // "请稍后，程序正在搜索数据... ..."
const Text& CompletionText();       // "搜索完毕！！！"
const Text& NoHitText();            // "请检查网络是否连接正常，或重新搜索！！！！"
const Text& NoHitCaptionText();     // "信息："
const Text& FetchingText();         // "正在获取下载地址....请稍等............"
const Text& StatusCaptionText();    // "  状态"
const Text& SearchCaptionText();    // "搜索"
const Text& HomeLinkPrefixText();   // "官网："
const Text& MicroblogPrefixText();  // "微博："
