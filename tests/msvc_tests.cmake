# Tests of the DLL built in MSVC's dialect (placeholder)
