#include "zp_obj_module_format.h"

template class regent<uint32_t>;
template class regent<uint64_t>;
