// The object of the precompiled-header targets (see PrecompiledHeaders.cmake).
