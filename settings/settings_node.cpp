#include "settings/settings_node.h"
