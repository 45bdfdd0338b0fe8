create or replace trigger tI_VISIT  after INSERT on VISIT for each row
declare  numrows integer;
begin
select count(*) into numrows from PERSON
where :new.PERSON_ID = PERSON.PERSON_ID;
if numrows = 0
then
  raise_application_error(-20002, 'Cannot INSERT VISIT because PERSON does not exist.');
end if;

select count(*) into numrows from DOCTOR
where :new.DOCTOR_CODE = DOCTOR.DOCTOR_CODE;
if numrows = 0
and :new.DOCTOR_CODE is not null
then
  raise_application_error(-20002, 'Cannot INSERT VISIT because DOCTOR does not exist.');
end if;

select count(*) into numrows from ROOM
where :new.ROOM_FLOOR = ROOM.FLOOR_NO
  and :new.ROOM_NO = ROOM.ROOM_NO;
if numrows = 0
and :new.ROOM_FLOOR is not null
and :new.ROOM_NO is not null
then
  raise_application_error(-20002, 'Cannot INSERT VISIT because ROOM does not exist.');
end if;

select count(*) into numrows from SLOT
where :new.SLOT_DAY = SLOT.DAY_NO
  and :new.SLOT_NO = SLOT.SLOT_NO;
if numrows = 0
and :new.SLOT_DAY is not null
and :new.SLOT_NO is not null
then
  raise_application_error(-20002, 'Cannot INSERT VISIT because SLOT does not exist.');
end if;

end;
