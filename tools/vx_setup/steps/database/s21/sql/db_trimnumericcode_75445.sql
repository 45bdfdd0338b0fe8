CREATE FUNCTION [dbo].[TrimNumericCode]( @Code varchar(60)) returns varchar(60) AS
BEGIN
  declare @Result varchar(60), @I int, @Len int, @C char(1)
  set @Result = ''
  set @I = 1
  set @Len = IsNull(DATALENGTH(@Code), 0)
  while @I <= @Len
  begin
    set @C = substring(@Code, @I, 1)
    if @C between '0' and '9'
      set @Result = @Result + @C
    set @I = @I + 1
  end
  return @Result
END
