#pragma once
// The fatal run-time error: a message box with no owner, the caption "错误",
// a stop icon and an OK button, whose text is "运行时出错!", two line breaks,
// "错误信息：", the error text and one line break. When it is dismissed, the
// clean-up routine is forgotten uncalled and the process ends with code -1.

#include "runtime/core/text.h"

[[noreturn]] void FatalRuntimeError(const Text& errorText);

// The texts of the start-up's two fatal errors.
const Text& WindowDefinitionErrorText();  // "载入窗口模板数据段出错!"
const Text& StartWindowErrorText();       // "载入启动窗口失败"

// The whole text the box shows for an error text (GBK, CR LF line breaks).
Text FatalErrorMessage(const Text& errorText);
