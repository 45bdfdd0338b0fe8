if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[GetPatientMobilePhone]') and xtype in (N'FN', N'IF', N'TF'))
drop function [dbo].[GetPatientMobilePhone]
GO
CREATE FUNCTION [dbo].[GetPatientMobilePhone] (@patients_id INT, @type INT = 0)
RETURNS varchar(20)
AS
BEGIN
  /* Мобильный телефон пациента для отправки SMS по правилам SEND_SMS_RULES.
     @type: 0 - без проверки согласия, 1 - SMS (NOT_SEND_SMS), 2 - рассылки (NOT_SEND_MAILING_SMS) */
  declare @phones varchar(8000), @piece varchar(20), @digits varchar(20), @ch char(1), @pos int, @i int
  declare @rule_id int, @next_id int, @ccode varchar(10), @al varchar(61), @deny varchar(201),
          @part varchar(201), @cpos int, @code_no int
  declare @codes table (CODE_NO int, CCODE varchar(10))
  declare @lengths table (CODE_NO int, LEN_VALUE int)
  declare @denies table (CODE_NO int, PREFIX varchar(200))

  if IsNull(@type, -1) not in (0, 1, 2)
    return ''
  if exists (select * from PATIENTS
              where PATIENTS_ID = @patients_id
                and ((@type = 1 and IsNull(NOT_SEND_SMS, 0) = 1) or (@type = 2 and IsNull(NOT_SEND_MAILING_SMS, 0) = 1)))
    return ''
  select @phones = LTrim(RTrim(IsNull(MOBIL_TELEFON, ''))) from PATIENTS where PATIENTS_ID = @patients_id
  if IsNull(@phones, '') = ''
    return ''

  /* Правила: коды стран по порядку чтения, разрешенные длины и запрещенные префиксы */
  set @rule_id = null
  while 1 = 1
  begin
    set @next_id = null
    select top 1 @next_id = SEND_SMS_RULES_ID, @ccode = LTrim(RTrim(IsNull(CCODE, ''))),
                 @al = LTrim(RTrim(IsNull(AL, ''))), @deny = LTrim(RTrim(IsNull(DENY_CODES, '')))
      from SEND_SMS_RULES
     where @rule_id is null or SEND_SMS_RULES_ID > @rule_id
     order by SEND_SMS_RULES_ID
    if @next_id is null
      break
    set @rule_id = @next_id
    if @ccode <> ''
    begin
      set @code_no = null
      select top 1 @code_no = CODE_NO from @codes where CCODE like @ccode
      if @code_no is null
      begin
        select @code_no = IsNull(max(CODE_NO), 0) + 1 from @codes
        insert @codes (CODE_NO, CCODE) values (@code_no, @ccode)
      end
      set @al = @al + ','
      set @cpos = charindex(',', @al)
      while @cpos > 0
      begin
        set @part = LTrim(RTrim(left(@al, @cpos - 1)))
        set @al = substring(@al, @cpos + 1, 8000)
        if @part <> '' and @part not like '%[^0-9]%' and len(@part) <= 9
          if cast(@part as int) > 0
            and not exists (select * from @lengths where CODE_NO = @code_no and LEN_VALUE = cast(@part as int))
            insert @lengths (CODE_NO, LEN_VALUE) values (@code_no, cast(@part as int))
        set @cpos = charindex(',', @al)
      end
      set @deny = @deny + ','
      set @cpos = charindex(',', @deny)
      while @cpos > 0
      begin
        set @part = LTrim(RTrim(left(@deny, @cpos - 1)))
        set @deny = substring(@deny, @cpos + 1, 8000)
        if @part <> '' and not exists (select * from @denies where CODE_NO = @code_no and PREFIX like @part)
          insert @denies (CODE_NO, PREFIX) values (@code_no, @part)
        set @cpos = charindex(',', @deny)
      end
    end
  end

  /* Номера через "," или ";": первый подходящий, только цифры, с "+" */
  set @phones = replace(@phones, ';', ',') + ','
  set @pos = charindex(',', @phones)
  while @pos > 0
  begin
    set @piece = left(left(@phones, @pos - 1), 20)
    set @phones = substring(@phones, @pos + 1, 8000)
    set @digits = ''
    set @i = 1
    while @i <= len(@piece)
    begin
      set @ch = substring(@piece, @i, 1)
      if @ch like '[0-9]'
        set @digits = @digits + @ch
      set @i = @i + 1
    end
    if @digits <> ''
      and exists (select * from @codes c
                   where @digits like c.CCODE + '%'
                     and exists (select * from @lengths l where l.CODE_NO = c.CODE_NO and l.LEN_VALUE = len(@digits)))
      and not exists (select * from @codes c
                       inner join @denies d on d.CODE_NO = c.CODE_NO
                       where @digits like c.CCODE + d.PREFIX + '%')
      return '+' + @digits
    set @pos = charindex(',', @phones)
  end
  return ''
END
GO
GRANT EXECUTE ON [dbo].[GetPatientMobilePhone] TO [public]
