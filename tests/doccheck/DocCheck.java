import com.sun.source.doctree.DocCommentTree;
import com.sun.source.doctree.DocTree;
import com.sun.source.util.DocTrees;
import java.util.ArrayDeque;
import java.util.Deque;
import java.util.HashSet;
import java.util.Locale;
import java.util.Set;
import javax.lang.model.SourceVersion;
import javax.lang.model.element.Element;
import javax.lang.model.element.ElementKind;
import javax.lang.model.element.ExecutableElement;
import javax.lang.model.element.TypeElement;
import javax.lang.model.type.DeclaredType;
import javax.lang.model.type.TypeMirror;
import javax.lang.model.util.ElementFilter;
import javax.lang.model.util.Elements;
import javax.tools.Diagnostic;
import jdk.javadoc.doclet.Doclet;
import jdk.javadoc.doclet.DocletEnvironment;
import jdk.javadoc.doclet.Reporter;
import jdk.javadoc.doclet.StandardDoclet;

/**
 * The standard doclet, with one check more: every module, package, class and member that the pages
 * show (public or protected, not {@code @hidden}) has a main description, whose first sentence is its
 * summary in the tables. doclint reports a member without a comment, but JDK 17's not one whose
 * comment is tags alone (a getter's bare {@code @return}), whose row in the tables is then empty.
 * A method without a description of its own passes when it overrides one that has a description in
 * the sources documented, which javadoc copies; one that overrides only a method of the JDK (whose
 * comments javadoc does not read here) shows an empty summary, and is reported.
 * Each finding is an error: javadoc fails, naming the element and its place.
 */
public final class DocCheck implements Doclet {
    private final StandardDoclet standard = new StandardDoclet();
    private Reporter reporter;

    @Override
    public void init(Locale locale, Reporter reporter) {
        standard.init(locale, reporter);
        this.reporter = reporter;
    }

    @Override
    public String getName() {
        return "DocCheck";
    }

    @Override
    public Set<? extends Option> getSupportedOptions() {
        return standard.getSupportedOptions();
    }

    @Override
    public SourceVersion getSupportedSourceVersion() {
        return standard.getSupportedSourceVersion();
    }

    @Override
    public boolean run(DocletEnvironment env) {
        int findings = 0;
        Set<Element> shown = new HashSet<>();
        for (Element e : env.getIncludedElements()) {
            shown.add(e);
            if (e instanceof TypeElement) {
                for (Element member : e.getEnclosedElements()) {
                    if (env.isIncluded(member)) {
                        shown.add(member);
                    }
                }
            }
        }
        for (Element e : shown) {
            findings += check(env, e);
        }
        boolean pages = standard.run(env);
        return pages && findings == 0;
    }

    private int check(DocletEnvironment env, Element e) {
        Elements elements = env.getElementUtils();
        if (elements.getOrigin(e) != Elements.Origin.EXPLICIT || hidden(env, e)) {
            return 0;  // a default constructor is doclint's to report; a hidden element is not shown
        }
        DocCommentTree comment = env.getDocTrees().getDocCommentTree(e);
        if (comment != null && !comment.getFullBody().isEmpty()) {
            return 0;
        }
        if (e.getKind() == ElementKind.METHOD && overridesDescribed(env, (ExecutableElement) e)) {
            return 0;
        }
        reporter.print(Diagnostic.Kind.ERROR, e, comment == null ? "no comment"
                : "no main description: its summary in the tables is empty (begin with a sentence, or {@return ...})");
        return 1;
    }

    // An element is not shown when it, or a class that holds it, is @hidden.
    private static boolean hidden(DocletEnvironment env, Element e) {
        DocTrees trees = env.getDocTrees();
        for (Element at = e; at != null && at.getKind() != ElementKind.PACKAGE; at = at.getEnclosingElement()) {
            DocCommentTree comment = trees.getDocCommentTree(at);
            if (comment != null) {
                for (DocTree tag : comment.getBlockTags()) {
                    if (tag.getKind() == DocTree.Kind.HIDDEN) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Whether the method overrides or implements a method of a supertype whose comment, in the sources
    // documented, has a main description (javadoc copies it).
    private static boolean overridesDescribed(DocletEnvironment env, ExecutableElement method) {
        TypeElement owner = (TypeElement) method.getEnclosingElement();
        Deque<TypeMirror> pending = new ArrayDeque<>(env.getTypeUtils().directSupertypes(owner.asType()));
        while (!pending.isEmpty()) {
            TypeMirror type = pending.pop();
            if (!(type instanceof DeclaredType)) {
                continue;
            }
            TypeElement above = (TypeElement) ((DeclaredType) type).asElement();
            for (ExecutableElement other : ElementFilter.methodsIn(above.getEnclosedElements())) {
                if (env.getElementUtils().overrides(method, other, owner)) {
                    DocCommentTree comment = env.getDocTrees().getDocCommentTree(other);
                    if (comment != null && !comment.getFullBody().isEmpty()) {
                        return true;
                    }
                }
            }
            pending.addAll(env.getTypeUtils().directSupertypes(type));
        }
        return false;
    }
}
