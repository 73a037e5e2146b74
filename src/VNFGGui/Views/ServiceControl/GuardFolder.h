// The folder of a user's single-instance guard (SingleApplicationPrivate.h):
// a folder of this user that nobody else may enter, in a place that no other
// user can make or take first. The places, in order:
//  - the user's runtime folder, $XDG_RUNTIME_DIR;
//  - "zandrel" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache;
//    made 0700 with any missing folder above it when missing), used when the
//    cache folder is the user's (or root's) and closed to others' writes, and
//    so is every folder above it (or it is sticky, as /tmp): a home open to
//    others or of another user is refused, where another user could move
//    the cache folder away and a later start would not find the guard;
//  - for a user with a home of its own (HOME is the user's folder, closed to
//    others' writes), ".zandrel" directly in that home;
//  - only for a user without a home of its own, "zandrel-UID" in the
//    temporary folder, whose name another user may make first.
// A folder the guard makes is 0700 whatever the umask; one already there is
// used only when it is this user's with no access for others, and is left as
// it is otherwise.
#ifndef VNFGGUI_GUARDFOLDER_H
#define VNFGGUI_GUARDFOLDER_H

#include <QString>

// The guard's folder (made when missing); empty when no place takes it, with
// each place tried and why it was refused in *failure.
QString GuardFolder(QString* failure);

#endif
