// The foundation library: its units live beside this file.
namespace orv_common_placeholder {
int unused = 0;
}
