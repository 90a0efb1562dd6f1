// Marks what a module exports by its plain name; everything else in a module stays hidden.
#pragma once

#define MV_EXPORT extern "C" __attribute__((visibility("default")))
