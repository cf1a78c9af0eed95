// A loadable module that is not a COM server: it exports none of the server entry points.
extern "C" int ComTestNotAServer() { return 7; }
