// The translation unit that builds the tests' precompiled header (src/pch.h,
// see tests/CMakeLists.txt); it holds no code.
