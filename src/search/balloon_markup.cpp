/*
 * Builds the balloon's markup as GBK text. The constant parts are converted once, at first use,
 * and LinkMarkup puts the encoded link between them.
 */
#include "search/balloon_markup.h"

// The link stands unquoted in the event attribute, where a blank or ">" would end it. A "%" stays
// as it is, so existing escapes are not encoded twice: a%20b c becomes a%20b%20c. Going byte by
// byte cannot split a GBK character, as trail bytes start at 0x40, above all three replaced ones.
Text MarkupForm(const Text& link) {
  Text out;
  out.reserve(link.size());
  for (char c : link) {
    switch (c) {
      case ' ':
        out += "%20";
        break;
      case '"':
        out += "%22";
        break;
      case '>':
        out += "%3E";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Text LinkMarkup(const Text& downloadLink) {
  static const Text head = Gbk("点击下载<br><hr color=red><br><a event=");
  static const Text tail =
      Gbk("><image index=0 style=l hotstyle></a><br><hr "
          "color=red><br>本软件数据均来自互联网<br>仅作学习,请勿用于商业");
  return head + MarkupForm(downloadLink) + tail;
}

const Text& FailureMarkup() {
  static const Text markup = Gbk("<font color=red>获取失败！！！！</font>");
  return markup;
}
