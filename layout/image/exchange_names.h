// The names of one layout exchange's objects; the suffix is the decimal id
// of Quarrin's exchange thread, which is also vq's argument.
#pragma once

#include <string>

namespace layout {

struct ExchangeNames {
    explicit ExchangeNames(const std::string& id)
        : mutex("ZEP_VQ_MUTEX" + id),
          zepStart("EVENT_ZEP_VQ_START" + id),
          zepNext("EVENT_ZEP_VQ_NEXT" + id),
          zepFinish("EVENT_ZEP_VQ_FINISH" + id),
          zepTerminate("EVENT_ZEP_VQ_TERMINATE" + id),
          vqStart("EVENT_VQ_ZEP_START" + id),
          vqNext("EVENT_VQ_ZEP_NEXT" + id),
          vqFinish("EVENT_VQ_ZEP_FINISH" + id),
          vqTerminate("EVENT_VQ_ZEP_TERMINATE" + id),
          requestMemory("ZEP_VQ_SHARE_MEMORY_ZEP_VQ" + id),
          answerMemory("ZEP_VQ_SHARE_MEMORY_VQ_ZEP" + id) {}
    std::string mutex;
    std::string zepStart, zepNext, zepFinish, zepTerminate;
    std::string vqStart, vqNext, vqFinish, vqTerminate;
    std::string requestMemory, answerMemory;
};

}  // namespace layout
