/**
 * Java objects that stand for C storage, shared with C++ code through JNI glue: the Java side of the
 * native library {@code libqevtjs20.so}.
 *
 * <h2>What the classes are for</h2>
 * Generated JNI glue passes C++ functions the storage behind Java objects. A <em>wrapper</em> owns a
 * piece of C heap storage, its cell, whose address sits in the field {@code handle}; Java code reads
 * and writes the cell through the wrapper's accessors, and C++ code reads and writes the same bytes
 * through the address (in C++, {@code QEVDJCellAs<T>(env, wrapper)} of {@code qevtjs20.h} gives it as
 * a {@code T*}).
 * <ul>
 * <li>Numbers: {@link PINT}, {@link PSHORT}, {@link PLONG}, {@link PDOUBLE}, {@link PFLOAT},
 * {@link PUINT}, {@link PUSHORT}, {@link PULONG} and their {@code R} twins {@link RINT} to
 * {@link RULONG}: one C value each. Unsigned C values travel in the next wider Java type
 * ({@code unsigned short} as an {@code int}, {@code unsigned int} as a {@code long}), and every getter says its range.</li>
 * <li>Strings: {@link PCHAR}, {@link PUCHAR}, {@link PSCHAR} (bytes) and {@link PWCHAR} (16-bit
 * units): a zero-terminated C string in a buffer of fixed capacity, which
 * {@link StringWrapper#capacity()} tells (for C++ code that writes into the buffer).</li>
 * <li>Single characters: {@link RCHAR}, {@link RUCHAR}, {@link RSCHAR} (one byte) and {@link RWCHAR}
 * (one 16-bit unit).</li>
 * <li>Values for the array accessors of generated code: {@link UCHAR}, {@link SCHAR}, {@link WCHAR},
 * {@link USHORT}, {@link UINT}, {@link ULONG}: plain Java objects with a public field {@code value},
 * no C storage.</li>
 * <li>Support: {@link __J2CPP_} (base of every object with a C address, also of the proxies that
 * generated code makes for C++ objects), {@link __NullConstructor_} (the marker of proxy
 * constructors), {@link QEVJConvert} (which bytes stand for a character on the C side),
 * {@link NativeLibrary} (loading) and {@link LiveWrappers} (finding unclosed wrappers).</li>
 * </ul>
 *
 * <h2>P classes and R classes</h2>
 * The generated glue picks the class from the C++ parameter: a {@code P} class for a pointer
 * parameter ({@code int*}, {@code char*}), an {@code R} class for a reference parameter
 * ({@code int&}, {@code char&}). For the numbers the two behave identically; use the class that
 * the glue's signature names. For characters they differ in what they hold: {@code PCHAR} is a
 * whole C string, {@code RCHAR} one {@code char}; {@code PWCHAR} is a wide string, {@code RWCHAR}
 * one wide character.
 *
 * <h2>Ownership and closing</h2>
 * A wrapper made by an owning constructor ({@code owns} true, the default) frees its cell when it is
 * released; one made with {@code owns == false} leaves the cell to C++ code, which must free it. A
 * proxy (made by the {@link __NullConstructor_} constructor, normally by the library for a C++
 * address) never owns anything. The Java field {@code delete_c_object} records ownership.
 * <p>Every wrapper is entered in the library's registry (C address to Java object) when it is made,
 * so that C++ code can find it by its address; the registry keeps it reachable until it is released.
 * A wrapper that is never closed is therefore never collected: close every wrapper, best with
 * try-with-resources:
 * <pre>{@code
 * try (PINT count = new PINT(41)) {
 *     Glue.bump(count);               // C++ sees an int* to the cell
 *     System.out.println(count.intValue());
 * }                                   // the cell is freed, the registry entry removed
 * }</pre>
 * {@link CellWrapper#close()} and {@link __J2CPP_#deletep()} release once; later calls do nothing,
 * and a released wrapper's accessors throw {@link IllegalStateException}. To find wrappers that were
 * never closed, run with {@code -Dcom.zelmo.qev.nuv.j2cppaccess.leaks=track} (or {@code =report}) and
 * see {@link LiveWrappers}.
 *
 * <h2>Threads</h2>
 * A wrapper is not synchronised: use it from one thread at a time, and release it only when no other
 * thread uses it. The release itself is safe against concurrent {@code close()}, {@code deletep()}
 * and finalization. The library's registry may be used from any thread.
 *
 * <h2>Loading</h2>
 * The first use of a class with natives loads {@code libqevtjs20.so} through {@link NativeLibrary}:
 * from {@code java.library.path}, then from the directory of the package {@code libqevtjs20-jni}
 * ({@code /usr/lib/<multiarch triplet>/jni/}), or from the file that the system property
 * {@value NativeLibrary#LIBRARY_PROPERTY} names. A glue class whose library links against
 * {@code libqevtjs20.so} calls {@link NativeLibrary#load()} before loading its own library. The jar
 * has the address width of its target ({@code handle} is a {@code long} in the jar of the 64-bit
 * targets, an {@code int} in a 32-bit target's): a Java virtual machine of the other width refuses it
 * with an {@link UnsatisfiedLinkError} that names the jar it needs. On JDK 24 and later, enable native
 * access to avoid a warning: {@code --enable-native-access=ALL-UNNAMED} for the class path,
 * {@code --enable-native-access=com.zelmo.qev.nuv.j2cppaccess} for the module path, where the jar is
 * the module {@code com.zelmo.qev.nuv.j2cppaccess}.
 *
 * <h2>Cells read from Java: the foreign-memory path</h2>
 * On JDK 22 and later, where native access is enabled for the package's module when the library is
 * loaded ({@code --enable-native-access}, as above), the accessors of the numeric wrappers
 * ({@link PINT#intValue()}, {@link PINT#setIntValue(int)}, and those of every other {@code P} and
 * {@code R} numeric class), and those of the character wrappers that move one byte or one 16-bit unit
 * ({@link RCHAR}, {@link RUCHAR}, {@link RSCHAR}, and {@link RWCHAR#wcharValue()} and
 * {@link RWCHAR#setWcharValue(char)}), read and write the cell from Java, through the JDK's
 * {@code java.lang.foreign}, instead of calling into the library: the same values bit for bit (the
 * unsigned types, narrowing on write, C {@code long}, floating-point payloads), 0 and no store for a
 * wrapper without a cell, and {@link IllegalStateException} for a released one. The byte strings
 * take the path for ASCII text: {@code toString()} of a string whose bytes are all ASCII, and
 * {@code setString} of ASCII text without U+0000 into a buffer that the wrapper allocated (so that it
 * knows the capacity). Conversions through the C locale ({@link RWCHAR#byteValue()}, {@link PWCHAR})
 * and other text stay with the natives. Objects of a subclass
 * take the library's natives, as every accessor does on JDK 17 to 21, without native access, and on a
 * 32-bit target. {@code -Dcom.zelmo.qev.nuv.j2cppaccess.foreign=false} turns the path off: the
 * accessors then always call the natives.
 *
 * <h2>Text in byte strings: modified UTF-8</h2>
 * A Java {@code String} given to {@link PCHAR}, {@link PUCHAR} or {@link PSCHAR}
 * ({@code new PCHAR(String)}, {@code setString}) is stored in the JNI's <em>modified</em> UTF-8, and
 * {@code toString()} reads the buffer the same way. It agrees with standard UTF-8 for U+0001 to
 * U+FFFF, but U+0000 is stored as the two bytes {@code C0 80}, and a character outside the Basic
 * Multilingual Plane (U+10000 and above, such as most emoji) becomes its two surrogates of three bytes
 * each: 6 bytes where standard UTF-8 has 4. C++ code that expects standard UTF-8 (as
 * {@code std::string} text usually is) should therefore receive and give bytes:
 * <pre>{@code
 * PCHAR text = new PCHAR("caf\u00e9 \uD83D\uDE00".getBytes(StandardCharsets.UTF_8)); // standard UTF-8 in
 * String back = new String(text.toBytes(), StandardCharsets.UTF_8);                   // standard UTF-8 out
 * }</pre>
 * {@link StringWrapper#toBytes()} and {@link StringWrapper#setBytes(byte[])} move the bytes
 * unchanged. {@link PWCHAR} and {@link RWCHAR} convert bytes through the C library's multibyte
 * encoding of the current locale instead; their classes say how. {@link PWCHAR} refuses, with an
 * exception, text that the locale cannot convert whole, and takes a string's 16-bit units as they
 * are, with no locale, through {@link PWCHAR#PWCHAR(char[])} and {@link PWCHAR#setUnits(String)}.
 */
package com.zelmo.qev.nuv.j2cppaccess;
