# Music-like sounds for the demo content, as ffmpeg "aevalsrc" expressions (mono, t in seconds).
# Sourced by make-demo-content.sh. Each function prints one expression; registers 0-9 are scratch.

# Four chords (I IV V vi) of a pad, one every `bar` seconds. Args: root-Hz bar-seconds
chords() {
  echo "st(0,floor(mod(t/$2,4)));st(1,$1*pow(2,if(eq(ld(0),0),0,if(eq(ld(0),1),5,if(eq(ld(0),2),7,9)))/12));st(2,mod(t,$2));0.16*(sin(2*PI*ld(1)*t)+sin(2*PI*ld(1)*1.2599*t)+sin(2*PI*ld(1)*1.4983*t)+0.7*sin(PI*ld(1)*t))*min(1,ld(2)*6)*(0.55+0.45*exp(-1.5*ld(2)))"
}

# A plucked arpeggio over a changing chord. Args: root-Hz notes-per-second
arp() {
  echo "st(0,floor(t*$2));st(3,mod(ld(0),8));st(4,mod(floor(ld(0)/16),4));st(5,if(eq(ld(3),0),0,if(eq(ld(3),1),4,if(eq(ld(3),2),7,if(eq(ld(3),3),12,if(eq(ld(3),4),16,if(eq(ld(3),5),12,if(eq(ld(3),6),7,4))))))));st(6,if(eq(ld(4),0),0,if(eq(ld(4),1),-3,if(eq(ld(4),2),5,-5))));st(1,$1*pow(2,(ld(5)+ld(6))/12));st(2,mod(t,1/$2));0.3*(sin(2*PI*ld(1)*t)+0.5*sin(4*PI*ld(1)*t)+0.3*sin(6*PI*ld(1)*t))*min(1,ld(2)*200)*exp(-5*ld(2))"
}

# Kick drum, hi-hat and a bass line. Args: bass-root-Hz beats-per-minute
beat() {
  echo "st(7,60/$2);st(0,mod(t,ld(7)));st(2,mod(t+ld(7)/2,ld(7)));st(3,floor(t/ld(7)/4));st(1,$1*pow(2,if(eq(mod(ld(3),4),0),0,if(eq(mod(ld(3),4),1),3,if(eq(mod(ld(3),4),2),5,-2)))/12));0.55*sin(2*PI*(45+110*exp(-35*ld(0)))*ld(0))*exp(-6*ld(0))+0.12*(random(8)*2-1)*exp(-45*ld(2))+0.18*sin(2*PI*ld(1)*t)*(0.5+0.5*exp(-4*ld(2)))"
}

# A pentatonic tune with vibrato. Args: root-Hz notes-per-second
melody() {
  echo "st(0,floor(t*$2));st(3,mod(ld(0)*3+floor(ld(0)/5),5));st(1,$1*pow(2,if(eq(ld(3),0),0,if(eq(ld(3),1),2,if(eq(ld(3),2),4,if(eq(ld(3),3),7,9))))/12)*(1+0.004*sin(2*PI*5*t)));st(2,mod(t,1/$2));0.35*(sin(2*PI*ld(1)*t)+0.2*sin(4*PI*ld(1)*t))*min(1,ld(2)*30)*exp(-2.5*ld(2))"
}

# Wind or rain: filtered noise that swells slowly, with a low drone. Args: drone-Hz swell-Hz
noise() {
  echo "st(0,0.5+0.5*sin(2*PI*$2*t));0.25*(random(1)*2-1)*ld(0)+0.2*sin(2*PI*$1*t)*(1-0.5*ld(0))"
}

# Two layers at once: a pad under a tune. Args: pad-root-Hz tune-root-Hz
song() {
  echo "($(chords "$1" 2))*0.6+($(melody "$2" 4))*0.7"
}

# Rising chime of four bell notes, for the hourly jingle.
chime() {
  echo "st(0,floor(t*3));st(1,523.25*pow(2,if(eq(ld(0),0),0,if(eq(ld(0),1),4,if(eq(ld(0),2),7,12)))/12));st(2,t-ld(0)/3);if(lt(ld(0),4),0.4*(sin(2*PI*ld(1)*ld(2))+0.4*sin(2*PI*ld(1)*2.76*ld(2))+0.2*sin(2*PI*ld(1)*5.4*ld(2)))*exp(-3*ld(2)),0)+0.05*(random(1)*2-1)*exp(-2*t)"
}
