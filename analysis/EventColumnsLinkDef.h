// Selection for ROOT's dictionary generator: the records of the columnar copy, which RNTuple needs to
// write and to read them as objects, and the collections among their members; then the classes and
// functions that Python and macros call.
// The pragmas are read by ROOT's dictionary generator, in ROOT's own syntax.
// clang-format off
#ifdef __CLING__
#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;
#pragma link C++ namespace md::columns;
#pragma link C++ struct md::columns::RawSample+;
#pragma link C++ struct md::columns::Trace+;
#pragma link C++ struct md::columns::Channel+;
#pragma link C++ struct md::columns::Module+;
#pragma link C++ struct md::columns::Counter+;
#pragma link C++ class std::vector<md::columns::RawSample>+;
#pragma link C++ class std::vector<md::columns::Trace>+;
#pragma link C++ class std::vector<md::columns::Channel>+;
#pragma link C++ class std::vector<md::columns::Module>+;
#pragma link C++ class std::vector<md::columns::Counter>+;
#pragma link C++ function md::ConvertToColumns;
#pragma link C++ function md::IsSameFile;
#pragma link C++ function md::ColumnarCopyProblem;
#pragma link C++ class md::EventPicture;
#pragma link C++ function md::WriteEventPictures;
#pragma link C++ class md::PictureBook;
#endif
