/** A program that uses the package as a named module, from the module path. */
module modularcheck {
    requires com.zelmo.qev.nuv.j2cppaccess;
}
