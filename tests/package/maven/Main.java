package consumer;

import com.zelmo.qev.nuv.j2cppaccess.PINT;

public class Main {
  public static void main(String[] args) {
    try (PINT p = new PINT(41)) {
      p.setIntValue(p.intValue() + 1);
      System.out.println("maven consumer: " + p.intValue());
    }
  }
}
