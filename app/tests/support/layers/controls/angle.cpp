#include <shell/frame.h>
