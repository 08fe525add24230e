// Builds the precompiled header of the project (see PrecompiledHeaders.cmake).
