# The pass over the installed C++ headers (the class layer and the wx layer): the C
# settings (docs/Doxyfile, found from this folder) read as C++, public members only,
# with the class-record macros of both layers expanded to the access they leave behind
# (public) and the event table macro to nothing, so that Doxygen parses the class
# bodies around them. Classes that a header's own macro declares are not seen;
# each use of such a macro is documented where it stands.
@INCLUDE               = Doxyfile
OPTIMIZE_OUTPUT_FOR_C  = NO
EXTRACT_PRIVATE        = NO
HIDE_UNDOC_CLASSES     = NO
PREDEFINED            += "K_DECLARE_CLASS()=public:" \
                         "wxDECLARE_ABSTRACT_CLASS(name)=public:" \
                         "wxDECLARE_DYNAMIC_CLASS(name)=public:" \
                         "wxDECLARE_CLASS(name)=public:" \
                         "wxDECLARE_NO_COPY_CLASS(name)=" \
                         "wxDECLARE_EVENT_TABLE()=" \
                         "DECLARE_EVENT_TABLE()="
