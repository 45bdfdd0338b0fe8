create or replace trigger tD_VISIT after delete on VISIT for each row
declare numrows INTEGER;
begin
select count(*) into numrows from SLOT
where :old.SLOT_DAY = DAY_NO
 and :old.SLOT_NO = SLOT_NO;
if (numrows > 0) then
  raise_application_error(-20001, 'Cannot DELETE VISIT because SLOT exists.');
end if;
end;
