/*
 * Expands one macro into an accessor for each caption.
 */
#include "state/texts.h"

// Because the static is local to the function, it is built on demand, even when another file's
// static initialiser asks first.
#define DS_TEXT(name, utf8)             \
  const Text& name() {                  \
    static const Text text = Gbk(utf8); \
    return text;                        \
  }

DS_TEXT(WindowTitleText, "Tolvane电路图纸搜索工具")
DS_TEXT(HintText, "★如果不能搜索，检查网络是否连接正常！★")
DS_TEXT(WaitingText, "请稍后，程序正在搜索数据... ...")
DS_TEXT(CompletionText, "搜索完毕！！！")
DS_TEXT(NoHitText, "请检查网络是否连接正常，或重新搜索！！！！")
DS_TEXT(NoHitCaptionText, "信息：")
DS_TEXT(FetchingText, "正在获取下载地址....请稍等............")
DS_TEXT(StatusCaptionText, "  状态")
DS_TEXT(SearchCaptionText, "搜索")
DS_TEXT(HomeLinkPrefixText, "官网：")
DS_TEXT(MicroblogPrefixText, "微博：")
