@ Thumb-32 system forms of the A-profile.
	.syntax unified
	.thumb
	.text
	hvc	#300
	smc	#3
	mrs	r0, CPSR
	mrs	r0, SPSR
	msr	CPSR_fc, r0
	msr	SPSR_fsxc, r0
	bxj	r0
	.inst.w	0xf3af8010
